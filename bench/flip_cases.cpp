// The flips: each into a new bitmap and in place, through the host, as the
// worker alone (and its plain reference) and beside the peers, every output
// checked against the model before it is timed.
#include <string>

#include "bench/cases.h"
#include "bench/copies.h"
#include "bench/output_check.h"
#include "bench/peers.h"

namespace bench {

using standin::Host;
using xojocall::kFlipApply;
using xojocall::kFlipApplyInPlace;

bool timesFormatAt(const Format &f, const Sizes &size) {
    return wantedFormat(f) && (f.headline || gRun.quick || (size.w == 4096 && size.h == 4096));
}

std::function<void()> flipCall(Filters &s, int32_t type, bool inPlace, const Picture &source) {
    // Set once: the candidates of a case run before the next case sets its own.
    Host::instance().setProperty(s.flip, "FlipType", type);
    return [&s, inPlace, source] {
        Host &host = Host::instance();
        if (inPlace) {
            host.call(s.flip, kFlipApplyInPlace, static_cast<HostObject>(source.get()));
        } else {
            host.unlock(host.call<HostObject>(s.flip, kFlipApply, static_cast<HostObject>(source.get())));
        }
    };
}

std::function<void()> flipWorkerCall(int32_t type, bool inPlace, const Picture &source, bool reference) {
    auto p = std::make_shared<PreparedWorker<FlipJob>>();
    p->source = source;
    p->reference = reference;
    FilterBaseRecord base{};
    const FlipEffectData whole{type, 0, 0, 0, 0, 0};
    forceReferenceWorkers(reference);
    HostObject src = static_cast<HostObject>(source.get());
    if (inPlace) {
        prepareFlipJobInPlace(whole, &base, src, &p->job, &p->worker);
    } else {
        p->made = prepareFlipJob(whole, &base, src, &p->job, &p->worker);
    }
    forceReferenceWorkers(false);
    return [p] { p->run(); };
}

namespace {

// One call's output against the model: a new bitmap as it comes back, an
// in-place flip on a copy of the source.
bool flipMatchesModel(Filters &s, int32_t type, bool inPlace, const Picture &source) {
    Host &host = Host::instance();
    const PixelMove move = type == 0 ? PixelMove::FlipHorizontal : type == 1 ? PixelMove::FlipVertical : PixelMove::FlipBoth;
    host.setProperty(s.flip, "FlipType", type);
    if (inPlace) {
        const Picture copy = copyOfPicture(source);
        if (!copy) return false;
        host.call(s.flip, kFlipApplyInPlace, static_cast<HostObject>(copy.get()));
        return movedAsModel(*recordOf(source), *recordOf(copy), move);
    }
    HostObject made = host.call<HostObject>(s.flip, kFlipApply, static_cast<HostObject>(source.get()));
    const bool equal = made != nullptr && movedAsModel(*recordOf(source), *recordOf(made), move);
    host.unlock(made);
    return equal;
}

}  // namespace

void flipCases(Filters &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats) {
    const struct {
        const char *name;
        int32_t type;
        int cvCode;
    } types[] = {{"flip-horizontal", 0, 1}, {"flip-vertical", 1, 0}, {"flip-both", 2, -1}};
    for (const Sizes &size : sizes) {
        for (const Format &f : formats) {
            if (!timesFormatAt(f, size)) continue;
            for (const auto &t : types) {
                for (bool inPlace : {false, true}) {
                    Case c{std::string(t.name) + (inPlace ? "-inplace" : ""), size.w, size.h, f, {}};
                    if (!wanted(c.name)) continue;
                    const Picture source = newPicture(size.w, size.h, f);
                    if (!source) continue;
                    if (checksOutputs(c)) reportCheck(c, flipMatchesModel(session, t.type, inPlace, source));
                    const int32_t type = t.type;
                    const CallOn callOn = [&session, type, inPlace](const Picture &p) {
                        return flipCall(session, type, inPlace, p);
                    };
                    addPluginAndMemcpy(c, callOn(source), source);
                    if (!gRun.scaling && !gRun.pluginOnly) {
                        // The workers alone on the headline classes (the others' time goes to their
                        // layouts); the slow reference workers up to 4096 x 4096.
                        if (f.headline) c.add("worker", 1, flipWorkerCall(t.type, inPlace, source, false));
                        if (f.headline && static_cast<int64_t>(c.w) * c.h <= 4096 * 4096) {
                            c.add("reference-worker", 1, flipWorkerCall(t.type, inPlace, source, true));
                        }
                        addFlipPeers(c, t.type, t.cvCode, inPlace);
                    }
                    runCase(c, source, callOn);
                }
            }
        }
    }
}

}  // namespace bench
