#pragma once

namespace rakoda {

// Rewrites the state block the menu reads; `active` is clear only at shutdown.
void publish_ui_state(bool active);

}  // namespace rakoda
