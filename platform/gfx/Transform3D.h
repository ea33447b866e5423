#pragma once
// A layer's 3-D transform: a 4 x 4 matrix on row vectors, with the same order rules as
// AffineTransform (concat(t1, t2) applies t1 first; translated/scaled/rotated act before the
// receiver). Layers use it for rotations about z and for scaling; the rest is kept exact so
// equality tests mean what they say.

#include <string>

#include "platform/gfx/AffineTransform.h"

namespace gfx {

struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static Transform3D identity() { return {}; }
    static Transform3D translation(double tx, double ty, double tz);
    static Transform3D scale(double sx, double sy, double sz);
    // Rotation by an angle about the axis (x, y, z); a zero axis gives the identity.
    static Transform3D rotation(double radians, double x, double y, double z);
    static Transform3D fromAffine(const AffineTransform& t);

    bool operator==(const Transform3D&) const = default;
    bool isIdentity() const { return *this == identity(); }
    // Only x/y terms are used (no z, no perspective): it is exactly an affine transform.
    bool isAffine() const;
    AffineTransform affine() const;  // the x/y part

    Transform3D translated(double tx, double ty, double tz) const;
    Transform3D scaled(double sx, double sy, double sz) const;
    Transform3D rotated(double radians, double x, double y, double z) const;
    Transform3D inverted() const;  // unchanged when singular

    // The angle of rotation about z, as the key path "transform.rotation.z" reads it.
    double rotationZ() const;

    std::string describe() const;
};

Transform3D concat(const Transform3D& t1, const Transform3D& t2);

}  // namespace gfx
