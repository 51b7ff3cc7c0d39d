#include <pthread.h>

#include <string>
#include <vector>

#include "lib/run.h"

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  kavrin::run(std::vector<std::string>(argv + 1, argv + argc));
}
