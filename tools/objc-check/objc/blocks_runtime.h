// GNUstep's headers include this name for the blocks runtime; Debian's
// libblocksruntime-dev calls it Block.h.
#include <Block.h>
