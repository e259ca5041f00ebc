// Carbon as the macOS backend uses it: the keyboard state map (GetKeys)
// and the virtual key codes, as Apple's documentation gives them. Only for
// tools/check-objc.sh.
#pragma once
#include <CoreFoundation/CoreFoundation.h>
#ifdef __cplusplus
extern "C" {
#endif

// Big-endian words on the little-endian Macs the programs run on.
struct BigEndianUInt32 {
    UInt32 bigEndianValue;
};
typedef struct BigEndianUInt32 BigEndianUInt32;
typedef BigEndianUInt32 KeyMap[4];
void GetKeys(KeyMap theKeys);

#include "kvk.inc"

#ifdef __cplusplus
}
#endif
