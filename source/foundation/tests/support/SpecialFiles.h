#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace Brannor::Velk::Testing {

// What a careless or hostile process of the user can leave where a file of ours is expected.
enum class SpecialFile { fifo, socket, zeroDevice, nullDevice };
inline constexpr SpecialFile kSpecialFiles[] = {SpecialFile::fifo, SpecialFile::socket, SpecialFile::zeroDevice,
                                                SpecialFile::nullDevice};
const char* specialFileName(SpecialFile kind);

// Replaces whatever is at path (creating its folder); the devices are symbolic links to them.
// False when it cannot be made.
bool makeSpecialFile(const std::string& path, SpecialFile kind);

// Runs the call on a thread of its own. When it has not returned within the limit (an open of a
// FIFO waits for a writer), a writer opens the FIFO at path and leaves, so that the call ends;
// the result is then false.
bool returnsWithin(const std::function<void()>& call, const std::string& path, std::chrono::milliseconds limit);

}  // namespace Brannor::Velk::Testing
