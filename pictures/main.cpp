#include "ProcessLimits.h"
#include "ThumbnailServer.h"

#include <cstdio>

// The thumbnail helper: pictures from the user's folders are decoded here, apart from the program that
// wants their thumbnails, so a picture that crashes a decoder, or makes it run away with memory or time,
// ends this process only.
int main() {
    if (!brv::ProcessLimits::LimitMemory(brv::ThumbnailExchange::kMemoryBytes)) {
        std::fprintf(stderr, "BRV_Tx_Thumb: the memory limit cannot be set\n");
        return 1;
    }
    return brv::ServePictures();
}
