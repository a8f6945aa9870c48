#pragma once

#include <QtGlobal>
#include <vector>

namespace brv {

// A picture of 8-bit samples averaged down, row by row as its rows arrive, to a smaller number of pixels:
// each pixel of the result is the rounded mean of a box of the picture. The boxes' edges are spread evenly,
// so the result covers the picture exactly and boxes differ by one pixel at most on a side. Only the
// current band of rows and the result are held, never the whole picture.
class BoxReduction {
public:
    // channels samples a pixel; the reduced size at most the picture's, at least 1 x 1.
    BoxReduction(int width, int height, int channels, int reducedWidth, int reducedHeight);

    // The next row of the picture, top first: width * channels samples.
    void AddRow(const quint8* row);

    int Width() const { return m_reducedWidth; }
    int Height() const { return m_reducedHeight; }
    // A row of the result, top first, complete once the picture's rows it covers were added.
    const quint8* Row(int y) const { return m_reduced.data() + qsizetype(y) * m_reducedWidth * m_channels; }

private:
    void finishBand();

    int m_width;
    int m_height;
    int m_channels;
    int m_reducedWidth;
    int m_reducedHeight;
    std::vector<int> m_columnEdges;  // where each box starts, in the picture's columns; then the width
    std::vector<quint32> m_bandSums; // each sample's sum over the band's rows so far
    std::vector<quint8> m_reduced;
    int m_row = 0;  // rows added
    int m_band = 0; // the row of the result the band makes
};

} // namespace brv
