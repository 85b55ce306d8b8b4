// A sketch of the sequential builder the exact closure allows, for
// measuring what it would give before it goes into the model path: each
// chain 5' to 3', each nucleotide's sugar a rigid fibre sugar of its family
// (its pucker), each link closed exactly (kinematics/link_closure) and the
// closure taken that the family's torsion classes like best, the link's two
// angles let go by up to 3 degrees. No contacts, no hydrogens, no phosphate
// oxygens: backbone heavy atoms only.
//
// Input (standard input), written by bench/backbone_quality.py:
//   family NAME chi epsilon zeta alpha beta gamma      (degrees: the class centres)
//   template NAME C1' N CX CY O4' C2' C3' C4' C5' O3' O5'   (11 points x y z, the family's fibre nucleotide)
//   chain ID COUNT
//   first FAMILY                                      (the 5' nucleotide's family)
//   residue NAME C1' N CX CY                          (4 points: C1', N9/N1, C4/C2, C8/C6)
//   step FAMILY [FAMILY]                              (the families the step may take; one line per step, 5' first)
// Output: ATOM-like lines "CHAIN INDEX NAME x y z" and one "link" line per
// step (closures found, family taken, score, the six torsions).
//   closure_prototype < input > output
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "kinematics/link_closure.hpp"

using Eigen::Matrix3d;
using Eigen::Vector3d;
using strandor::kinematics::LinkClosure;
using strandor::kinematics::LinkProblem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;

enum Slot { kC1, kN, kCX, kCY, kO4, kC2, kC3, kC4, kC5, kO3, kO5, kSlots };
const char* kNames[kSlots] = {"C1'", "N", "CX", "CY", "O4'", "C2'", "C3'", "C4'", "C5'", "O3'", "O5'"};

struct Family {
  double chi, epsilon, zeta, alpha, beta, gamma;
  std::array<Vector3d, kSlots> t;  // its fibre nucleotide
};

struct Residue {
  std::string name;
  std::array<Vector3d, kSlots> a;  // as built (base points given, the rest filled in)
  Vector3d p = Vector3d::Constant(std::nan(""));
};

// (R, v): R x + v puts the template's four base points on the residue's.
std::pair<Matrix3d, Vector3d> superpose(const std::array<Vector3d, kSlots>& from, const std::array<Vector3d, kSlots>& to) {
  Vector3d cf = Vector3d::Zero(), ct = Vector3d::Zero();
  for (int i = 0; i < 4; ++i) {
    cf += from[i] / 4;
    ct += to[i] / 4;
  }
  Matrix3d h = Matrix3d::Zero();
  for (int i = 0; i < 4; ++i) h += (from[i] - cf) * (to[i] - ct).transpose();
  Eigen::JacobiSVD<Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Matrix3d d = Matrix3d::Identity();
  if ((svd.matrixV() * svd.matrixU().transpose()).determinant() < 0) d(2, 2) = -1;
  Matrix3d r = svd.matrixV() * d * svd.matrixU().transpose();
  return {r, ct - r * cf};
}

// The family's sugar on the residue's base (at the fibre's own chi).
void place_sugar(const Family& f, Residue& res) {
  auto [r, v] = superpose(f.t, res.a);
  for (int i = kO4; i < kSlots; ++i) res.a[i] = r * f.t[i] + v;
}

double gap(double a, double b) { return std::abs(std::remainder(a - b, 2 * kPi)); }

// The class-aware prior: each torsion against its family's centre (width
// 25 degrees); alpha and gamma out of their gauche class cost as much as
// three widths more, on top.
double score(const Family& f, const LinkClosure& c) {
  const double w = 25 * kRad;
  auto term = [&](double value, double centre) { return std::pow(gap(value, centre * kRad) / w, 2); };
  double s = term(c.chi, f.chi) + term(c.epsilon, f.epsilon) + term(c.zeta, f.zeta) + term(c.alpha, f.alpha) +
             term(c.beta, f.beta) + term(c.gamma, f.gamma);
  if (gap(c.alpha, f.alpha * kRad) > 60 * kRad) s += 9;
  if (gap(c.gamma, f.gamma * kRad) > 60 * kRad) s += 9;
  return s;
}

}  // namespace

int main() {
  std::map<std::string, Family> families;
  std::vector<std::pair<std::string, std::vector<Residue>>> chains;
  std::vector<std::vector<std::vector<std::string>>> steps;  // per chain, per step: the families allowed
  std::vector<std::string> firsts;
  std::string line;
  auto point = [](std::istringstream& in) {
    Vector3d p;
    in >> p.x() >> p.y() >> p.z();
    return p;
  };
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "family") {
      std::string name;
      in >> name;
      Family& f = families[name];  // its template may come first
      in >> f.chi >> f.epsilon >> f.zeta >> f.alpha >> f.beta >> f.gamma;
    } else if (word == "template") {
      std::string name;
      in >> name;
      for (int i = 0; i < kSlots; ++i) families[name].t[i] = point(in);
    } else if (word == "chain") {
      std::string id;
      in >> id;
      chains.push_back({id, {}});
      steps.push_back({});
      firsts.push_back("BI.R");
    } else if (word == "first") {
      in >> firsts.back();
    } else if (word == "residue") {
      Residue r;
      in >> r.name;
      for (int i = 0; i < 4; ++i) r.a[i] = point(in);
      chains.back().second.push_back(r);
    } else if (word == "step") {
      std::vector<std::string> allowed;
      std::string name;
      while (in >> name) allowed.push_back(name);
      steps.back().push_back(allowed);
    }
  }
  for (size_t c = 0; c < chains.size(); ++c) {
    auto& [id, res] = chains[c];
    // The 5' nucleotide: its family's fibre nucleotide as it stands.
    place_sugar(families.at(firsts[c]), res[0]);
    for (size_t i = 0; i + 1 < res.size(); ++i) {
      double best = 1e300;
      LinkClosure taken;
      std::string taken_family;
      int found = 0;
      for (const std::string& name : steps[c][i]) {
        const Family& f = families.at(name);
        Residue next = res[i + 1];
        place_sugar(f, next);
        LinkProblem q;
        q.c4_before = res[i].a[kC4];
        q.c3_before = res[i].a[kC3];
        q.o3_before = res[i].a[kO3];
        q.chi_atom = next.a[kCX];
        q.n = next.a[kN];
        q.c1 = next.a[kC1];
        q.o4 = next.a[kO4];
        q.c3 = next.a[kC3];
        q.c4 = next.a[kC4];
        q.c5 = next.a[kC5];
        // The link's two angles anywhere in 3 degrees of their ideal (the
        // acceptance test allows 4): a rigid fibre sugar keeps its
        // canonical closure only in part of that range.
        for (double d1 : {-3.0, 0.0, 3.0})
          for (double d2 : {-3.0, 0.0, 3.0}) {
            q.geometry.c3_o3_p = (120.0 + d1) * kRad;
            q.geometry.o3_p_o5 = (104.0 + d2) * kRad;
            for (const LinkClosure& k : strandor::kinematics::close_link(q)) {
              ++found;
              double s = score(f, k) + (d1 * d1 + d2 * d2) / 9.0;
              if (s < best) {
                best = s;
                taken = k;
                taken_family = name;
              }
            }
          }
      }
      Residue& next = res[i + 1];
      if (found == 0) {
        place_sugar(families.at(steps[c][i][0]), next);
        std::printf("link %s %zu open\n", id.c_str(), i + 1);
        continue;
      }
      place_sugar(families.at(taken_family), next);
      // The sugar turned as the closure turned it, about N -> C1'.
      Eigen::AngleAxisd spin(taken.turn, (next.a[kC1] - next.a[kN]).normalized());
      for (int k = kO4; k < kSlots; ++k) next.a[k] = spin * (next.a[k] - next.a[kC1]) + next.a[kC1];
      next.a[kO5] = taken.o5;
      next.p = taken.p;
      std::printf("link %s %zu closures %d family %s score %.2f eps %.0f zeta %.0f alpha %.0f beta %.0f gamma %.0f chi %.0f\n",
                  id.c_str(), i + 1, found, taken_family.c_str(), best, taken.epsilon / kRad, taken.zeta / kRad,
                  taken.alpha / kRad, taken.beta / kRad, taken.gamma / kRad, taken.chi / kRad);
    }
    for (size_t i = 0; i < res.size(); ++i) {
      for (int k = kC1; k < kSlots; ++k)
        if (k == kC1 || k >= kO4) std::printf("atom %s %zu %s %.4f %.4f %.4f\n", id.c_str(), i, kNames[k], res[i].a[k].x(),
                                             res[i].a[k].y(), res[i].a[k].z());
      if (std::isfinite(res[i].p.x()))
        std::printf("atom %s %zu P %.4f %.4f %.4f\n", id.c_str(), i, res[i].p.x(), res[i].p.y(), res[i].p.z());
    }
  }
  return 0;
}
