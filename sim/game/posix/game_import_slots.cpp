/*
 * Gets the import slots by installing the libraries into the image.
 */
#include "sim/game/image_imports.h"

namespace vornsim {

ImportSlots game_import_slots(SimImage& image, const std::vector<ImportedLibrary>& libraries) {
    return install_imports(image, libraries);
}

}  // namespace vornsim
