#include "harness/test_bus.hpp"

int main(int argc, char** argv) {
  return tarsel::test::run_all_tests(argc, argv);
}
