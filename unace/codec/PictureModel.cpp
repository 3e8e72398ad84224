#include "PictureModel.h"

namespace unace::picture {

bool RowModel::Reset(int width, int planes) {
    if (width < 1 || width > kMaxWidth || planes < 1 || planes > kMaxPlanes) return false;
    width_ = width;
    planes_ = planes;
    // CodeRow reads above[col + stride], at most index width + planes - 1; the extra bytes stay
    // zero.
    const size_t size = size_t(width) + size_t(planes);
    previous_.assign(size, 0);
    current_.assign(size, 0);
    target_.assign(size, 0);
    firstPlane_.assign(kContexts, ErrorContext{});
    otherPlanes_.assign(kContexts, ErrorContext{});
    return true;
}

}  // namespace unace::picture
