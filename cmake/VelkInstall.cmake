# Installed programs and libraries are stripped; the debug information of each goes to a file of
# its own in a .debug folder beside it, which the file's debug link names (gdb looks there).
#
# velk_install_split_debug(): call once, after every subfolder, so that it sees every file
# installed before it (of whichever component). `cmake --install --strip` strips without a split.
function(velk_install_split_debug)
  install(CODE "
    if(NOT CMAKE_INSTALL_DO_STRIP)
      set(installed \${CMAKE_INSTALL_MANIFEST_FILES})
      foreach(file IN LISTS installed)
        set(path \"\$ENV{DESTDIR}\${file}\")
        if(IS_SYMLINK \"\${path}\" OR IS_DIRECTORY \"\${path}\" OR NOT EXISTS \"\${path}\" OR file MATCHES [[/\\.debug/]])
          continue()
        endif()
        file(READ \"\${path}\" magic LIMIT 4 HEX)
        if(NOT magic STREQUAL \"7f454c46\")
          continue()
        endif()
        get_filename_component(folder \"\${file}\" DIRECTORY)
        get_filename_component(name \"\${file}\" NAME)
        set(debug \"\${folder}/.debug/\${name}.debug\")
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${folder}/.debug\")
        message(STATUS \"Splitting debug information: \$ENV{DESTDIR}\${debug}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"\${path}\" \"\$ENV{DESTDIR}\${debug}\"
                        COMMAND_ERROR_IS_FATAL ANY)
        file(CHMOD \"\$ENV{DESTDIR}\${debug}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${path}\" COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" \"--add-gnu-debuglink=\$ENV{DESTDIR}\${debug}\" \"\${path}\"
                        COMMAND_ERROR_IS_FATAL ANY)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${debug}\")
      endforeach()
    endif()" ALL_COMPONENTS)
endfunction()
