// Until the UI bridge lands there is no menu to serve: no command file to read, no block to write.
#include "ui/ui_poll.h"
#include "ui/ui_publish.h"

namespace rakoda {

void poll_ui_commands() {}
void publish_ui_state(bool) {}

}  // namespace rakoda
