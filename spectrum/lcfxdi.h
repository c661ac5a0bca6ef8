// One fit of a mixture (spectrum/lcf.h) as an XDI file, as kestix-xafs
// lcf --write and the window's fit export write it: the sample's energy,
// the sample, the fit, the residual and each weighted component, with the
// fit's range, figures of merit and each component's weight +- error and
// shift in the header.
#pragma once

#include "spectrum/lcf.h"
#include "spectrum/xdi.h"

#include <QByteArray>
#include <QStringList>

// `facts` of the sample (its element, edge, source, metadata and the
// program that writes); `referenceNames` names the library's references by
// their index in it; `edgeEv` is the edge energy the fit range is set from.
QByteArray lcfFitXdi(int rank, const LcfFit &fit, const LcfCurves &curves, const XdiFacts &facts,
                     const QStringList &referenceNames, double edgeEv);
