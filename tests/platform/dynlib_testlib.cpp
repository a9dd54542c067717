// A small library for the loader tests.
#define QZ_EXPORT extern "C" __attribute__((visibility("default")))

QZ_EXPORT int qzTestAnswer() {
    return 42;
}
QZ_EXPORT int qzTestAdd(int a_left, int a_right) {
    return a_left + a_right;
}
