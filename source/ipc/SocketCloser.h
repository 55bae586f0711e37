#pragma once

#include <cstddef>
#include <string>

namespace Brannor::Velk {

// The pause before a socket that may still have a peer is closed: messages just handed to nanomsg
// get the time to leave. nanomsg 1.1 does not implement NN_LINGER, so the pause is ours.
inline constexpr int kClosePauseMs = 100;

// From now on NNSocket::close hands a socket that needs the pause to the closer thread, which
// closes it once its pause has passed: the thread that lets the socket go does not wait. For a
// process whose one loop serves many peers (the service). Off by default: a library's close still
// pauses where it is called, so that what it sent last leaves before the product exits.
void closeSocketsInBackground();
bool socketsCloseInBackground();

// Takes an open nanomsg socket; the closer thread closes it kClosePauseMs from now. The address is
// the one it was bound at, as nanomsg has it ("ipc://<path>"), or empty.
void closeAfterPause(int handle, std::string nanomsgAddress);
// Sockets handed over and not closed yet: they still take places in nanomsg's socket table.
std::size_t socketsWaitingForClose();
// Closes at once the sockets that wait for their close at the address, so that it can be bound
// again.
void closeWaitingSocketsAt(const std::string& nanomsgAddress);
// Returns once every socket handed over has been closed.
void finishWaitingCloses();

}  // namespace Brannor::Velk
