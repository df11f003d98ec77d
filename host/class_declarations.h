// The declarations under which a Xojo program calls FlipEffectRaw and
// RotateEffectRaw, byte for byte, for everything that drives the plug-in
// through the stand-in host (tests, the tool, the benchmark).
//
// Written here from the classes as Xojo programs see them, not taken from the
// plug-in's own descriptions: a registration that drifts from these texts
// fails the calls and the registration tests.
#ifndef RAWTRANSFORM_HOST_CLASS_DECLARATIONS_H
#define RAWTRANSFORM_HOST_CLASS_DECLARATIONS_H

namespace xojocall {

const char kFlipApply[] = "Apply(source as RawBitmap) as RawBitmap";
const char kFlipApplyInPlace[] = "ApplyInPlace(source as RawBitmap)";
const char kFlipSetSelection[] = "SetSelection(x as UInt32, y as UInt32, width as UInt32, height as UInt32)";
const char kFlipClearSelection[] = "ClearSelection()";
const char kFlipApplyAsync[] = "ApplyAsync(source as RawBitmap, completeTarget as Object, completeMethod as Ptr)";
const char kFlipApplyInPlaceAsync[] =
    "ApplyInPlaceAsync(source as RawBitmap, completeTarget as Object, completeMethod as Ptr)";

const char kRotateApply[] =
    "Apply(source as RawBitmap,angle as Double,backColor as Color,method as Integer) as RawBitmap";
const char kRotateApplyAsync[] =
    "ApplyAsync(source as RawBitmap, angle as Double, backColor as Color,method as Integer, completeTarget as "
    "Object, completeMethod as Ptr)";
const char kRotateCalculateDestinationSize[] =
    "CalculateDestinationSize(sourceWidth as Integer,sourceHeight as Integer,angle as double,ByRef "
    "destinationWidth as Integer,ByRef destinationHeight as Integer)";

}  // namespace xojocall

#endif
