#include <malloc.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "lib/run.h"

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
#ifdef M_MMAP_THRESHOLD
  // Buffers of a megabyte and more (store texts, replies to the page) are mapped on their own
  // and go back to the system when freed. Left adaptive, the threshold rises to the size of
  // the largest buffer freed, and the next ones of a large store stay resident in the heap.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  kavrin::run(std::vector<std::string>(argv + 1, argv + argc));
}
