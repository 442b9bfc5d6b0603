// Replacement global allocation functions for the test process, which the
// loaded plug-in then uses too: they count, and can fail on demand.
#ifndef SPYR_TESTS_COUNTINGALLOCATOR_H
#define SPYR_TESTS_COUNTINGALLOCATOR_H

extern long g_allocations;  // made since the counter was reset
extern long g_live;         // not yet released
extern long g_failAt;       // allocation (1-based, since the reset) that throws; 0: none

#endif
