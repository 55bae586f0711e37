// nanomsg 1.1.5 keeps the listener it allocated when an ipc bind fails (address in use); the
// sanitizer build would report that library leak for the tests that provoke the failure.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:nn_bipc_create\n";
}
