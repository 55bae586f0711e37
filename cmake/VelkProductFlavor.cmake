# Libraries that go into the shared libraries products load are built a second time for them:
# spdlog and fmt header-only (each library keeps its own registry instead of sharing the one of
# Debian's libspdlog with the product, and cannot be bound to another fmt build the product
# carries) and hidden visibility.
#
# velk_add_product_flavor(<new> <from> [MAP <old> <new> ...])
# A static library of the sources of <from>, with its include folders and definitions; linked
# targets named in MAP are replaced, spdlog::spdlog always becomes velk_spdlog_embedded.
# Debian's spdlog::spdlog_header_only still links the shared libfmt; this one compiles fmt in too.
add_library(velk_spdlog_embedded INTERFACE)
target_compile_definitions(velk_spdlog_embedded INTERFACE
  $<TARGET_PROPERTY:spdlog::spdlog_header_only,INTERFACE_COMPILE_DEFINITIONS>)
target_include_directories(velk_spdlog_embedded INTERFACE
  $<TARGET_PROPERTY:spdlog::spdlog_header_only,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(velk_spdlog_embedded INTERFACE Threads::Threads fmt::fmt-header-only)

function(velk_add_product_flavor new_target from_target)
  cmake_parse_arguments(ARG "" "" "MAP" ${ARGN})
  set(map_from spdlog::spdlog)
  set(map_to velk_spdlog_embedded)
  list(LENGTH ARG_MAP map_length)
  if(map_length GREATER 0)
    math(EXPR last "${map_length} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET ARG_MAP ${i} old)
      list(GET ARG_MAP ${j} new)
      list(APPEND map_from ${old})
      list(APPEND map_to ${new})
    endforeach()
  endif()

  get_target_property(sources ${from_target} SOURCES)
  get_target_property(dir ${from_target} SOURCE_DIR)
  set(absolute)
  foreach(src IN LISTS sources)
    if(IS_ABSOLUTE "${src}")
      list(APPEND absolute "${src}")
    else()
      list(APPEND absolute "${dir}/${src}")
    endif()
  endforeach()
  add_library(${new_target} STATIC ${absolute})

  foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
               INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(value ${from_target} ${prop})
    if(value)
      set_property(TARGET ${new_target} PROPERTY ${prop} "${value}")
    endif()
  endforeach()

  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(items ${from_target} ${prop})
    if(NOT items)
      continue()
    endif()
    set(mapped)
    foreach(item IN LISTS items)
      list(LENGTH map_from count)
      math(EXPR last "${count} - 1")
      foreach(k RANGE 0 ${last})
        list(GET map_from ${k} old)
        list(GET map_to ${k} new)
        if(item STREQUAL old)
          set(item ${new})
          break()
        elseif(item STREQUAL "$<LINK_ONLY:${old}>")
          set(item "$<LINK_ONLY:${new}>")
          break()
        endif()
      endforeach()
      list(APPEND mapped "${item}")
    endforeach()
    set_property(TARGET ${new_target} PROPERTY ${prop} "${mapped}")
  endforeach()

  set_target_properties(${new_target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # No console logger of the library's own: it sets a default logger itself before it logs.
  target_compile_definitions(${new_target} PUBLIC SPDLOG_DISABLE_DEFAULT_LOGGER)
endfunction()
