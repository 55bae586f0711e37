/*
 * Turns termination signals into an orderly closing of the windows. The handler writes a byte into
 * one end of a socket pair; a notifier on the other end wakes the event loop, which runs
 * closeWindows. The pair is shared by the whole process, so one object at a time may exist.
 */
#include "CloseOnTerminationSignal.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace Brannor::Velk {

namespace {

int signalPipe[2] = {-1, -1};

void noteSignal(int) {
    const char byte = 1;
    // Nothing else is safe in a handler; a full pipe already holds a note.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

CloseOnTerminationSignal::CloseOnTerminationSignal(QObject* parent) : QObject(parent) {
    // Non-blocking on both ends: the handler can't hang on a full buffer, and the read loop in
    // closeWindows ends once the buffer is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CloseOnTerminationSignal::closeWindows);
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, when the descriptors are ready for the handler.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
}

CloseOnTerminationSignal::~CloseOnTerminationSignal() {
    // The default actions come back before the descriptors close, so no later signal writes to a
    // closed one.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
    for (int& fd : signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void CloseOnTerminationSignal::closeWindows() {
    char buffer[64];
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    // Each window's own closing handler says goodbye to the service; then the loop ends.
    for (QWindow* window : QGuiApplication::topLevelWindows()) window->close();
    QCoreApplication::quit();
}

}  // namespace Brannor::Velk
