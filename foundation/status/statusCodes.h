/* Status codes shared by the status record, the JSON status and HRESULTs, under the names the
 * error records report them by. Usable from C and C++. */
#ifndef QZ_FOUNDATION_STATUS_STATUSCODES_H
#define QZ_FOUNDATION_STATUS_STATUSCODES_H

/* The module name every reporting site records as its component. */
#define QZ_STATUS_COMPONENT "vorbex"

enum {
    qzquobeerr_memoryFull = -52000,
    qzquobeerr_invalidParameter = -52005,
    qzquobeerr_osFault = -52008,

    kQUOBEStatusMemoryFull = -52000,
    kQUOBEStatusInvalidParameter = -52005,
    kQUOBEStatusOSFault = -52008,

    jsonErrorsNotAnObject = -52004,
    jsonErrorsTypeMismatch = -52004,
    jsonErrorsInvalidJSON = -52005,
    jsonErrorsObjectItemNotFound = -52006,

    kStatusFileOpenFault = -26650,
    kStatusAttributeNotFound = -26653,
    kStatusChildNotFound = -26654,
    kStatusIncorrectDataType = -26656,
    kStatusHandlerNotFound = -26657
};

#endif
