#pragma once

// A small matrix of extended-precision elements and its determinant, used to
// solve the required-profit system of back dutching by Cramer's rule.

#include "core/platform/Errors.h"

#include <vector>

namespace torvex {

class EMatrixException : public ETorvexError {
public:
    using ETorvexError::ETorvexError;
};

// Rows and columns are numbered from 0.
class TMatrix {
public:
    virtual ~TMatrix() = default;

    virtual long double GetElement(int Row, int Col) const = 0;
    virtual void SetElement(int Row, int Col, long double Value) = 0;
    // Keeps the elements that stay inside and zero-fills new ones; a size of
    // 0 or less raises "Invalid dimensions...".
    virtual void SetSize(int Rows, int Cols) = 0;

    virtual int RowCount() const = 0;
    virtual int ColCount() const = 0;
    // The property setters leave the size unchanged on a bad value.
    void SetRowCount(int Rows);
    void SetColCount(int Cols);
};

class TRealMatrix : public TMatrix {
public:
    TRealMatrix();  // 5 x 5 zeros
    TRealMatrix(int Rows, int Cols);

    long double GetElement(int Row, int Col) const override;
    void SetElement(int Row, int Col, long double Value) override;
    void SetSize(int Rows, int Cols) override;
    int RowCount() const override { return FRows; }
    int ColCount() const override { return FCols; }

private:
    int FRows = 0;
    int FCols = 0;
    std::vector<long double> FData;
};

// Gaussian elimination below the diagonal without row exchanges; 0 as soon
// as a pivot is below 1e-10 in size. Works on a copy, so M is unchanged and
// concurrent calls share nothing. A matrix that is not square raises
// EMatrixException.
long double Determinant(const TMatrix& M);

}  // namespace torvex
