// Separable Lanczos-3 resampling. Filtering runs on premultiplied colour, so
// transparent pixels do not bleed their hidden colour into the edge.
#include "avatar_photo.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double LOBES = 3.0;

// The limit of sin(px)/px at zero is 1, but the division itself would be 0/0 there, so arguments
// very near zero skip it.
double sinc(double x) {
    if (std::abs(x) < 1e-9)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// The wide sinc fades the narrow one out to exactly zero at three lobes, so source pixels further
// away than that add nothing.
double kernel(double x) {
    return std::abs(x) < LOBES ? sinc(x) * sinc(x / LOBES) : 0.0;
}

// For each output coordinate: the first source index and its normalised weights.
struct Taps {
    std::vector<int> first;
    std::vector<std::vector<float>> weights;
};

Taps taps_for(int in, int out) {
    Taps taps;
    const double scale = double(in) / out;
    // When shrinking, the kernel widens with the scale so that it averages all the source pixels
    // an output pixel covers; when enlarging it keeps its natural width. From 1024 to 256 the
    // scale is 4 and the reach 12 source pixels to each side; from 100 to 200 the scale is 0.5,
    // the stretch 1 and the reach 3.
    const double stretch = std::max(scale, 1.0);
    const double reach = LOBES * stretch;
    taps.first.resize(size_t(out));
    taps.weights.resize(size_t(out));
    for (int o = 0; o < out; ++o) {
        // Positions are measured at pixel centres, hence the halves here and in the kernel
        // argument. From 4 to 2 pixels, output 0 has its centre at 1.0, midway between the centres
        // of source pixels 0 and 1.
        const double centre = (o + 0.5) * scale;
        const int lo = std::max(0, int(std::floor(centre - reach)));
        const int hi = std::min(in - 1, int(std::ceil(centre + reach)));
        std::vector<double> w;
        double sum = 0;
        for (int i = lo; i <= hi; ++i) {
            const double value = kernel((i + 0.5 - centre) / stretch);
            w.push_back(value);
            sum += value;
        }
        taps.first[size_t(o)] = lo;
        // Dividing by the sum makes the weights add up to 1, so a flat colour stays flat, even at
        // the borders where the range was cut short.
        for (double value : w)
            taps.weights[size_t(o)].push_back(float(sum != 0 ? value / sum : 0));
    }
    return taps;
}

// Lanczos weights can be negative, so a sum may fall below 0 or above 255 and has to be clamped
// before it is narrowed to a byte.
quint8 to_byte(float value) {
    return quint8(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

QImage AvatarPhoto::lanczos(const QImage& source, QSize size) {
    if (source.isNull() || size.isEmpty())
        return {};
    const QImage in = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int in_w = in.width();
    const int in_h = in.height();
    const int out_w = size.width();
    const int out_h = size.height();
    const Taps across = taps_for(in_w, out_w);
    const Taps down = taps_for(in_h, out_h);

    // The horizontal pass keeps its results as floats, four per pixel, in in_h rows of out_w.
    // Rounding or clamping waits until after the vertical pass, so errors do not add up.
    std::vector<float> rows(size_t(in_h) * size_t(out_w) * 4);
    for (int y = 0; y < in_h; ++y) {
        const uchar* line = in.constScanLine(y);
        float* target = &rows[size_t(y) * size_t(out_w) * 4];
        for (int x = 0; x < out_w; ++x) {
            const std::vector<float>& w = across.weights[size_t(x)];
            const uchar* from = line + across.first[size_t(x)] * 4;
            float sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < w.size(); ++k)
                for (int c = 0; c < 4; ++c)
                    sum[c] += w[k] * from[k * 4 + size_t(c)];
            for (int c = 0; c < 4; ++c)
                target[x * 4 + c] = sum[c];
        }
    }

    QImage out(size, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < out_h; ++y) {
        const std::vector<float>& w = down.weights[size_t(y)];
        const int first = down.first[size_t(y)];
        uchar* line = out.scanLine(y);
        for (int x = 0; x < out_w; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < w.size(); ++k) {
                const float* from = &rows[(size_t(first) + k) * size_t(out_w) * 4 + size_t(x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += w[k] * from[c];
            }
            const quint8 alpha = to_byte(sum[3]);
            // A premultiplied colour may not exceed its alpha, yet overshoot can push it there;
            // the cap keeps the pixel valid for the conversion back to plain RGBA.
            for (int c = 0; c < 3; ++c)
                line[x * 4 + c] = std::min(to_byte(sum[c]), alpha);
            line[x * 4 + 3] = alpha;
        }
    }
    return out.convertToFormat(QImage::Format_RGBA8888);
}
