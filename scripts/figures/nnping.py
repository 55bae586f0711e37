#!/usr/bin/env python3
"""Sends "ping" requests to an endpoint of the service over nanomsg (REQ) and prints the round trips.

    nnping.py SOCKET_PATH COUNT [TIMEOUT_MS]

Prints "ok N median_ms worst_ms" or "fail <errno text>" (exit 1) when no answer comes.
"""
import ctypes, ctypes.util, json, os, statistics, sys, time

AF_SP, NN_REQ, NN_SOL_SOCKET, NN_RCVTIMEO, NN_SNDTIMEO, NN_MSG = 1, 48, 0, 5, 4, ctypes.c_size_t(-1).value

def main():
    path, count = sys.argv[1], int(sys.argv[2])
    timeout = int(sys.argv[3]) if len(sys.argv) > 3 else 5000
    nn = ctypes.CDLL(ctypes.util.find_library("nanomsg") or "libnanomsg.so.5", use_errno=True)
    nn.nn_strerror.restype = ctypes.c_char_p
    nn.nn_send.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
    nn.nn_recv.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
    nn.nn_freemsg.argtypes = [ctypes.c_void_p]
    sock = nn.nn_socket(AF_SP, NN_REQ)
    t = ctypes.c_int(timeout)
    for option in (NN_RCVTIMEO, NN_SNDTIMEO):
        nn.nn_setsockopt(sock, NN_SOL_SOCKET, option, ctypes.byref(t), ctypes.sizeof(t))
    def fail(what):
        err = ctypes.get_errno()
        print(f"fail {what}: {nn.nn_strerror(err).decode()}")
        sys.exit(1)
    if nn.nn_connect(sock, ("ipc://" + path).encode()) < 0:
        fail("connect")
    sender = "ipc://figureping" + str(os.getpid())
    message = json.dumps({"header": {"IPCSocketAddress": sender, "destinationID": "ipc://velk.service",
                                     "messageType": "ping"}}).encode() + b"\0"
    times = []
    for _ in range(count):
        start = time.perf_counter()
        if nn.nn_send(sock, message, len(message), 0) < 0:
            fail("send")
        buffer = ctypes.c_void_p()
        size = nn.nn_recv(sock, ctypes.byref(buffer), NN_MSG, 0)
        if size < 0:
            fail("receive")
        reply = ctypes.string_at(buffer, size).rstrip(b"\0")
        nn.nn_freemsg(buffer)
        times.append((time.perf_counter() - start) * 1000.0)
        if b"pingRsp" not in reply:
            print("fail unexpected answer " + reply[:200].decode(errors="replace"))
            sys.exit(1)
    print(f"ok {count} {statistics.median(times):.3f} {max(times):.3f}")

main()
