#include "foundation/charvector.h"
#include "foundation/critical_section.h"
#include "foundation/refcount.h"

namespace vastren {

// Instantiated once here so that their code is checked with the library's warnings.
template class charvector_base<char>;
template class charvector_base<char16_t>;

}  // namespace vastren
