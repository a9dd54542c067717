// Entry points 1 to 10 of a driver-like library; the third is left out.
#define QZ_ENTRY(n)                                                                                \
    extern "C" __attribute__((visibility("default"))) int qzDynEntry##n() {                        \
        return n;                                                                                  \
    }

QZ_ENTRY(1)
QZ_ENTRY(2)
QZ_ENTRY(4)
QZ_ENTRY(5)
QZ_ENTRY(6)
QZ_ENTRY(7)
QZ_ENTRY(8)
QZ_ENTRY(9)
QZ_ENTRY(10)
