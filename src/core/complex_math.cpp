#include "core/complex_math.h"
namespace kv {
}  // namespace kv
