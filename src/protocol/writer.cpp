/*
 * Appends one whole charvector to another through its data and length.
 */
#include "protocol/writer.h"

namespace vastren {

void AppendBytes(charvector& buffer, const charvector& bytes) {
    buffer.append(bytes.data(), bytes.length());
}

}  // namespace vastren
