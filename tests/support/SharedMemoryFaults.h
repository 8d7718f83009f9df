#pragma once
// Makes the shared memory service run out: the next `successes` shared anonymous mappings of the
// process succeed and every later one fails, until FailSharedMemoryAfter(-1).

void FailSharedMemoryAfter(int successes);
