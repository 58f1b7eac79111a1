#pragma once
#include "platform/ui/View.h"

// The host player's own progress bar. The editor names it in a delegate protocol but never
// receives one from this system's players; it is a plain view here.
class HXE_VideoPlayerProgressView : public ui::View {
public:
    using ui::View::View;
};
