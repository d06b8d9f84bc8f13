/*
 * Keeps a matrix as one row-by-row vector and computes a determinant from a private copy of the
 * elements. The constructors and the size setters end in SetSize, which changes the dimensions and
 * the storage together. Element access checks its indexes against those dimensions. Determinant
 * reads through the abstract interface, so it serves other TMatrix classes too.
 */
#include "core/trading/MatLib.h"

#include <cmath>
#include <cstddef>
#include <string>

namespace torvex {

void TMatrix::SetRowCount(int Rows) {
    try {
        SetSize(Rows, ColCount());
    } catch (const EMatrixException&) {
        // a property edit with a bad value keeps the old size
    }
}

void TMatrix::SetColCount(int Cols) {
    try {
        SetSize(RowCount(), Cols);
    } catch (const EMatrixException&) {
        // a property edit with a bad value keeps the old size
    }
}

TRealMatrix::TRealMatrix() : TRealMatrix(5, 5) {}

TRealMatrix::TRealMatrix(int Rows, int Cols) {
    SetSize(Rows, Cols);
}

long double TRealMatrix::GetElement(int Row, int Col) const {
    if (Row < 0 || Row >= FRows || Col < 0 || Col >= FCols)
        throw EMatrixException("Index out of bounds" + std::to_string(Col) + " " + std::to_string(Row));
    // Row-major offset: (2, 1) in a matrix of 4 columns is 2 * 4 + 1 = 9. SetElement must use the
    // same formula.
    return FData[static_cast<std::size_t>(Row) * static_cast<std::size_t>(FCols) + static_cast<std::size_t>(Col)];
}

void TRealMatrix::SetElement(int Row, int Col, long double Value) {
    if (Row < 0 || Row >= FRows || Col < 0 || Col >= FCols) throw EMatrixException("Index out of bounds");
    FData[static_cast<std::size_t>(Row) * static_cast<std::size_t>(FCols) + static_cast<std::size_t>(Col)] = Value;
}

void TRealMatrix::SetSize(int Rows, int Cols) {
    if (Rows <= 0 || Cols <= 0) throw EMatrixException("Invalid dimensions...");
    // The new block is filled before a member changes, because GetElement below still needs the
    // old dimensions and data. A failed allocation therefore leaves the matrix intact.
    std::vector<long double> data(static_cast<std::size_t>(Rows) * static_cast<std::size_t>(Cols), 0.0L);
    for (int r = 0; r < Rows && r < FRows; ++r)
        for (int c = 0; c < Cols && c < FCols; ++c)
            data[static_cast<std::size_t>(r) * static_cast<std::size_t>(Cols) + static_cast<std::size_t>(c)] =
                GetElement(r, c);
    FData = std::move(data);
    FRows = Rows;
    FCols = Cols;
}

long double Determinant(const TMatrix& M) {
    const int n = M.RowCount();
    if (M.ColCount() != n) throw EMatrixException("Matrix is not square");
    std::vector<long double> m(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    auto at = [&](int r, int c) -> long double& {
        return m[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)];
    };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) at(r, c) = M.GetElement(r, c);
    // The last pivot gets no size test, as nothing is divided by it, and a 1 x 1 matrix skips the
    // loop. For rows (2, 1) and (4, 5), f is 2, the second row becomes (0, 3) and the diagonal
    // product is 6.
    for (int i = 0; i + 1 < n; ++i) {
        if (std::fabs(at(i, i)) < 1e-10L) return 0;
        for (int r = i + 1; r < n; ++r) {
            const long double f = at(r, i) / at(i, i);
            for (int c = i; c < n; ++c) at(r, c) -= f * at(i, c);
        }
    }
    long double d = 1;
    for (int i = 0; i < n; ++i) d *= at(i, i);
    return d;
}

}  // namespace torvex
