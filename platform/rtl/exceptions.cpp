/*
 * Builds the list-index error with the offending index in its text.
 */
#include <orvo/platform/rtl/exceptions.h>

namespace orvo {

EListError EListError::IndexOutOfBounds(int64_t index) {
  return EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace orvo
