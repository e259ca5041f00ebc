// Foundation: GNUstep's, plus what Foundation brings in on a Mac and GNUstep
// lacks: the dispatch calls the macOS backend makes, with dispatch queues as
// Objective-C objects (as they are in Objective-C on a Mac, so that ARC
// owns them). Only for tools/check-objc.sh.
#pragma once
#include_next <Foundation/Foundation.h>
#include <stdint.h>

#pragma clang assume_nonnull begin

@protocol OS_dispatch_object <NSObject>
@end
@protocol OS_dispatch_queue <OS_dispatch_object>
@end
@protocol OS_dispatch_queue_serial <OS_dispatch_queue>
@end
@protocol OS_dispatch_queue_main <OS_dispatch_queue_serial>
@end
typedef NSObject<OS_dispatch_queue>* dispatch_queue_t;
typedef NSObject<OS_dispatch_queue_main>* dispatch_queue_main_t;
typedef void (^dispatch_block_t)(void);
typedef uint64_t dispatch_time_t;
#define DISPATCH_TIME_NOW (0ull)
#define NSEC_PER_MSEC 1000000ull

#ifdef __cplusplus
extern "C" {
#endif
extern struct dispatch_queue_s _dispatch_main_q;
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block);
#ifdef __cplusplus
}
#endif
static inline dispatch_queue_main_t dispatch_get_main_queue(void) {
    return (__bridge dispatch_queue_main_t)(void*)&_dispatch_main_q;
}

#pragma clang assume_nonnull end
