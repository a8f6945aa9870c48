#include "BoxReduction.h"

#include <algorithm>

namespace brv {

namespace {

// Where box i of n starts along a side of the given length; box n "starts" at the end.
int edge(qint64 i, int n, int length) {
    return int(i * length / n);
}

} // namespace

BoxReduction::BoxReduction(int width, int height, int channels, int reducedWidth, int reducedHeight)
    : m_width(width), m_height(height), m_channels(channels), m_reducedWidth(reducedWidth),
      m_reducedHeight(reducedHeight), m_bandSums(size_t(width) * size_t(channels)),
      m_reduced(size_t(reducedWidth) * size_t(reducedHeight) * size_t(channels)) {
    m_columnEdges.reserve(size_t(reducedWidth) + 1);
    for (int i = 0; i <= reducedWidth; ++i)
        m_columnEdges.push_back(edge(i, reducedWidth, width));
}

void BoxReduction::AddRow(const quint8* row) {
    if (m_row >= m_height)
        return;
    // Summing whole rows first keeps this loop, which sees every sample, free of the boxes' edges.
    quint32* sums = m_bandSums.data();
    const size_t samples = m_bandSums.size();
    for (size_t i = 0; i < samples; ++i)
        sums[i] += row[i];
    ++m_row;
    if (m_row == edge(m_band + 1, m_reducedHeight, m_height))
        finishBand();
}

void BoxReduction::finishBand() {
    const qint64 rows = m_row - edge(m_band, m_reducedHeight, m_height);
    quint8* out = m_reduced.data() + qsizetype(m_band) * m_reducedWidth * m_channels;
    for (int box = 0; box < m_reducedWidth; ++box) {
        const int first = m_columnEdges[size_t(box)];
        const int end = m_columnEdges[size_t(box) + 1];
        const quint64 area = quint64(rows) * quint64(end - first);
        for (int c = 0; c < m_channels; ++c) {
            quint64 sum = 0;
            for (int x = first; x < end; ++x)
                sum += m_bandSums[size_t(x) * size_t(m_channels) + size_t(c)];
            *out++ = quint8((sum + area / 2) / area);
        }
    }
    std::fill(m_bandSums.begin(), m_bandSums.end(), 0u);
    ++m_band;
}

} // namespace brv
