#include "platform/ui/Layer.h"

#include "platform/ui/Image.h"

#include <algorithm>

namespace ui {

Layer::~Layer() {
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    insertSublayerAtIndex(std::move(layer), sublayers_.size());
}

void Layer::insertSublayerAtIndex(std::shared_ptr<Layer> layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    // A layer above this one may not become its sublayer (no cycles).
    for (Layer* p = this; p; p = p->superlayer_)
        if (p == layer.get()) return;
    auto keep = layer;
    if (layer->superlayer_) layer->removeFromSuperlayer();
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superlayer_ = this;
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    auto& list = parent->sublayers_;
    auto it = std::find_if(list.begin(), list.end(), [this](auto& l) { return l.get() == this; });
    superlayer_ = nullptr;
    if (it != list.end()) {
        auto keep = *it;  // the caller may hold the last other reference through `this`
        list.erase(it);
    }
}

}  // namespace ui
