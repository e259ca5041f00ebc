// appkit_names.h: the current AppKit names of constants that Debian's GNUstep
// still spells the older way, for the compile check of tools/check-objc.sh
// only (forced in with -include). Names alone: no declaration of anything.
#pragma once

#define NSEventMaskAny NSAnyEventMask
#define NSButtonTypeMomentaryChange NSMomentaryChangeButton
