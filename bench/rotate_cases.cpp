// The turns: right angles (exact permutations) and general angles (nearest
// and blend), through the host, as the worker alone (and its plain
// reference) and beside the peers, every output checked before it is timed.
#include <string>

#include "bench/cases.h"
#include "bench/copies.h"
#include "bench/output_check.h"
#include "bench/peers.h"

namespace bench {

using standin::Host;
using xojocall::kRotateApply;

namespace {

// Shared by rotated and preparedRotation: their outputs are compared byte for byte, so a different
// colour in one would count as a difference wherever it is drawn.
const uint32_t kBackColor = 0x00336699u;

// Makes one turned bitmap through the host. The caller owns the result and hands it to unlock when
// done; the source stays with its Picture.
HostObject rotated(Filters &s, double angle, int32_t method, const Picture &source) {
    return Host::instance().call<HostObject>(s.rotate, kRotateApply, static_cast<HostObject>(source.get()), angle,
                                             kBackColor, method);
}

// A right-angle turn's output against the model.
bool turnMatchesModel(Filters &s, double angle, const Picture &source) {
    // The angle is matched exactly, and whatever is neither 90 nor 180 is modelled as 270, so only
    // those three may be passed in.
    const PixelMove move = angle == 90 ? PixelMove::Turn90 : angle == 180 ? PixelMove::Turn180 : PixelMove::Turn270;
    HostObject made = rotated(s, angle, 0, source);
    const bool equal = made != nullptr && movedAsModel(*recordOf(source), *recordOf(made), move);
    Host::instance().unlock(made);
    return equal;
}

// A general turn's output against the plain reference worker's.
bool turnMatchesReference(Filters &s, double angle, int32_t method, const Picture &source) {
    // The reference flag is needed here: without it both sides could come from the same worker and
    // the comparison would prove nothing. A preparation that fails counts as a failed check.
    const auto reference = preparedRotation(angle, method, source, true);
    if (!reference) return false;
    reference->run();
    HostObject made = rotated(s, angle, method, source);
    const bool equal = made != nullptr && samePixels(*recordOf(reference->made), *recordOf(made));
    Host::instance().unlock(made);
    return equal;
}

}  // namespace

// Each call makes a fresh output and unlocks it again, so both are part of what is timed. The
// session is captured by reference and must outlive the returned function; the picture handle is
// copied into it.
std::function<void()> rotateCall(Filters &s, double angle, int32_t method, const Picture &source) {
    return [&s, angle, method, source] { Host::instance().unlock(rotated(s, angle, method, source)); };
}

// Sets up a turn without running it: the output goes in made, the job and the chosen worker beside
// it, all in one shared holder. Nothing may be read from made as a result until run has been
// called. Returns null where no output could be prepared.
std::shared_ptr<PreparedWorker<RotateJob>> preparedRotation(double angle, int32_t method, const Picture &source,
                                                            bool reference) {
    auto p = std::make_shared<PreparedWorker<RotateJob>>();
    p->source = source;
    p->reference = reference;
    FilterBaseRecord base{};
    int32_t weight = 0;
    forceReferenceWorkers(reference);
    p->made = prepareRotateJob(&base, static_cast<HostObject>(source.get()), &p->job, kBackColor, method, angle,
                               &p->worker, &weight);
    // Switched back before the null check, so that a failed preparation can't leave later calls on
    // the reference workers.
    forceReferenceWorkers(false);
    if (p->made == nullptr) return nullptr;
    return p;
}

// Preparation happens here, once, outside the returned function, so a timed call covers the run
// alone, repeated on the same job and output. Where preparation fails the returned function is
// empty.
std::function<void()> rotateWorkerCall(double angle, int32_t method, const Picture &source, bool reference) {
    const auto p = preparedRotation(angle, method, source, reference);
    if (!p) return nullptr;
    return [p] { p->run(); };
}

void rightAngleCases(Filters &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats) {
    const struct {
        const char *name;
        double angle;
    } turns[] = {{"rotate-90", 90}, {"rotate-180", 180}, {"rotate-270", 270}};
    for (const Sizes &size : sizes) {
        for (const Format &f : formats) {
            if (!timesFormatAt(f, size)) continue;
            for (const auto &t : turns) {
                // The case is built first because wanted needs its name; a case filtered out then
                // costs no picture.
                Case c{t.name, size.w, size.h, f, {}};
                if (!wanted(c.name)) continue;
                const Picture source = newPicture(size.w, size.h, f);
                if (!source) continue;
                if (checksOutputs(c)) reportCheck(c, turnMatchesModel(session, t.angle, source));
                const double angle = t.angle;
                // Takes the picture as a parameter instead of capturing source, so runCase can
                // build the same call on another picture.
                const CallOn callOn = [&session, angle](const Picture &p) { return rotateCall(session, angle, 0, p); };
                addPluginAndMemcpy(c, callOn(source), source);
                if (!gRun.scaling && !gRun.pluginOnly) {
                    // The workers alone on the headline classes (the others' time goes to their
                    // layouts); the slow reference workers up to 4096 x 4096.
                    if (f.headline) c.add("worker", 1, rotateWorkerCall(t.angle, 0, source, false));
                    if (f.headline && static_cast<int64_t>(c.w) * c.h <= 4096 * 4096) {
                        c.add("reference-worker", 1, rotateWorkerCall(t.angle, 0, source, true));
                    }
                    addRightAnglePeers(c, t.angle);
                }
                runCase(c, source, callOn);
            }
        }
    }
}

void generalAngleCases(Filters &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats) {
    for (const Sizes &size : sizes) {
        for (const Format &f : formats) {
            if (!timesFormatAt(f, size)) continue;
            for (double angle : {30.0, 45.0}) {
                for (int32_t method : {0, 1}) {
                    // The cast to int keeps decimals out of the name: 30.0 with method 1 gives
                    // "rotate-30-blend", where to_string of the double would give "30.000000".
                    Case c{"rotate-" + std::to_string(static_cast<int>(angle)) + (method == 1 ? "-blend" : "-nearest"),
                           size.w, size.h, f, {}};
                    if (!wanted(c.name)) continue;
                    const Picture source = newPicture(size.w, size.h, f);
                    if (!source) continue;
                    if (checksOutputs(c)) reportCheck(c, turnMatchesReference(session, angle, method, source));
                    const CallOn callOn = [&session, angle, method](const Picture &p) {
                        return rotateCall(session, angle, method, p);
                    };
                    addPluginAndMemcpy(c, callOn(source), source);
                    if (!gRun.scaling && !gRun.pluginOnly) {
                        if (f.headline) c.add("worker", 1, rotateWorkerCall(angle, method, source, false));
                        // Unlike the right angles, this bound looks at the width alone and holds
                        // for every format, headline or not.
                        if (size.w <= 512) c.add("reference-worker", 1, rotateWorkerCall(angle, method, source, true));
                        addGeneralAnglePeers(c, angle, method);
                    }
                    runCase(c, source, callOn);
                }
            }
        }
    }
}

}  // namespace bench
