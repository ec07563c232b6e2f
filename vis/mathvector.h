#pragma once

#include <cmath>

namespace math {

// A fixed-size vector of N components, used for positions and directions in
// drawing: x is the column and y the row of a compartment, z points to the
// viewer. The components are contiguous, so data() can be handed to
// glVertex2fv and its relatives.
template <int N, typename T>
class vector {
public:
    vector() : _v{} {}
    vector(T x, T y) requires(N == 2) : _v{x, y} {}
    vector(T x, T y, T z) requires(N == 3) : _v{x, y, z} {}

    T& operator[](int i) { return _v[i]; }
    T operator[](int i) const { return _v[i]; }
    T& x() { return _v[0]; }
    T x() const { return _v[0]; }
    T& y() { return _v[1]; }
    T y() const { return _v[1]; }
    T* data() { return _v; }
    const T* data() const { return _v; }

    T length() const {
        T sum = 0;
        for (int i = 0; i < N; i++) {
            sum += _v[i] * _v[i];
        }
        return std::sqrt(sum);
    }

private:
    T _v[N];
};

template <int N, typename T>
vector<N, T> operator+(const vector<N, T>& a, const vector<N, T>& b) {
    vector<N, T> result;
    for (int i = 0; i < N; i++) {
        result[i] = a[i] + b[i];
    }
    return result;
}

template <int N, typename T>
vector<N, T> operator-(const vector<N, T>& a, const vector<N, T>& b) {
    vector<N, T> result;
    for (int i = 0; i < N; i++) {
        result[i] = a[i] - b[i];
    }
    return result;
}

template <int N, typename T>
vector<N, T> operator*(T s, const vector<N, T>& a) {
    vector<N, T> result;
    for (int i = 0; i < N; i++) {
        result[i] = s * a[i];
    }
    return result;
}

}  // namespace math
