// Where the decoders of the sound and picture modes are registered: return
// a new instance of a family's decoder from its case.
#include "codec/ModeDecoder.h"

namespace unace {

std::unique_ptr<ModeDecoder> CreatePluggedModeDecoder(ModeFamily family) {
    switch (family) {
        case ModeFamily::Sound:
            return nullptr;
        case ModeFamily::Picture:
            return nullptr;
    }
    return nullptr;
}

}  // namespace unace
