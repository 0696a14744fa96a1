#pragma once
// The shell's embedded resources live in a static library: the linker keeps them only when
// something asks for them by name, which this does. Call it before the first ":/shell" path.

namespace qb::shell {

void initShellResources();

}  // namespace qb::shell
