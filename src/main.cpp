// Process entry. Arguments are accepted and ignored.
#include "src/run.hpp"

int main() {
  tessary::run();
}
