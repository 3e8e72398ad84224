// Where the decoders of the sound and picture modes are registered: return
// a new instance of a family's decoder from its case.
#include "codec/ModeDecoder.h"
#include "codec/PictureDecoder.h"
#include "codec/SoundDecoder.h"

namespace unace {

std::unique_ptr<ModeDecoder> CreatePluggedModeDecoder(ModeFamily family) {
    switch (family) {
        case ModeFamily::Sound:
            return std::make_unique<SoundDecoder>();
        case ModeFamily::Picture:
            return std::make_unique<PictureDecoder>();
    }
    return nullptr;
}

}  // namespace unace
