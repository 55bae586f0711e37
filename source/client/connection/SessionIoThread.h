#pragma once

#include "client/connection/ClientSocket.h"
#include "foundation/MainLoopWakeup.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Brannor::Velk {

// How often the thread looks whether the service is still connected, when nothing else wakes it.
inline constexpr std::chrono::milliseconds kSessionServiceCheck{250};

// The session socket's own thread: takes every message off the socket as it arrives (the socket's
// handler runs here), sends what the socket held back as soon as the service takes it, and notices
// a service that went away. No product call waits for the service because of it.
class SessionIoThread {
public:
    // requestsLost is called here, once per event, when requests will get no answer: the service
    // went, or it took no request for the age bound of the held ones (what was held is dropped).
    SessionIoThread(ClientSocket& socket, std::string ownAddress, std::function<void(const std::string&)> requestsLost);
    ~SessionIoThread();
    SessionIoThread(const SessionIoThread&) = delete;
    SessionIoThread& operator=(const SessionIoThread&) = delete;

    // After a send that the socket held: the thread then waits for the socket to take it.
    void wake() noexcept { wakeup_.wake(); }
    // Waits until nothing is held, the service has gone or the limit has passed; whether nothing is
    // held. Not on this thread.
    bool waitUntilSent(std::chrono::milliseconds limit);
    // Joins the thread; what is still held stays in the socket. A second call does nothing.
    void stop();

private:
    void run();
    void pass();
    int waitMilliseconds() const;
    void dropHeld(const std::string& reason);

    ClientSocket& socket_;
    const std::string logName_;  // the own address, as the log may show it
    std::function<void(const std::string&)> requestsLost_;
    MainLoopWakeup wakeup_;
    std::atomic<bool> stopFlag_{false};
    bool started_ = false;       // set once, before anyone else can see this object
    bool lostReported_ = false;  // this thread only
    std::mutex sentMutex_;
    std::condition_variable sent_;
    std::thread thread_;
};

}  // namespace Brannor::Velk
