# The ideal responses of the built filters of realisation_test.cpp, from
# scipy.signal's own designs (scipy 1.10): prints the C++ table rows.
import numpy as np
from scipy import signal, special, optimize

F0 = 1000.0
W0 = 2 * np.pi * F0

def elliptic_attenuation(n, rp, S):
    # The stop-band attenuation an order-n elliptic response of ripple rp
    # reaches at the selectivity S: the degree equation n K'(k1)/K(k1) =
    # K'(k)/K(k), k = 1/S, solved for k1.
    k = 1 / S
    target = n * special.ellipk(1 - k * k) / special.ellipk(k * k)
    f = lambda k1: special.ellipk(1 - k1 * k1) / special.ellipk(k1 * k1) - target
    k1 = optimize.brentq(f, 1e-300 ** 0.5, 1 - 1e-15, xtol=1e-300, rtol=1e-15)
    return 10 * np.log10(1 + (10 ** (0.1 * rp) - 1) / k1 ** 2)

def prototype(response, n, rp, S):
    # Normalised low-pass zpk; even-order ripple responses keep 0 dB at DC.
    if response == 'butter':
        z, p, k = signal.butter(n, 1, analog=True, output='zpk')
    elif response == 'cheby1':
        z, p, k = signal.cheby1(n, rp, 1, analog=True, output='zpk')
    elif response == 'bessel':
        z, p, k = signal.bessel(n, 1, analog=True, output='zpk', norm='delay')
    elif response == 'ellip':
        z, p, k = signal.ellip(n, rp, elliptic_attenuation(n, rp, S), 1, analog=True, output='zpk')
    elif response == 'cheby2':
        z, p, k = signal.cheby2(n, 10, 1, analog=True, output='zpk')  # stop-band edge, 10 dB
    if response in ('cheby1', 'ellip') and n % 2 == 0:
        k *= 10 ** (rp / 20)
    return z, p, k

def response(kind, resp, n, gain_db, rp=1.0, S=1.5, Q=None, f=None):
    G = 10 ** (gain_db / 20)
    s = 2j * np.pi * np.asarray(f)
    if kind == 'AP':
        # The Bessel all-pass of (even) order n and a group delay of 1 ms
        # at DC: B(-s T/2)/B(s T/2), B the unit-delay Bessel polynomial.
        _, a = signal.bessel(n, 1, analog=True, norm='delay')
        x = s * 1e-3 / 2
        return G * np.polyval(a, -x) / np.polyval(a, x)
    z, p, k = prototype(resp, n, rp, S)
    wc = W0 * (S if resp == 'cheby2' and kind == 'LP' else 1 / S if resp == 'cheby2' and kind == 'HP' else 1)
    if kind == 'LP':
        z, p, k = signal.lp2lp_zpk(z, p, k, wc)
    elif kind == 'HP':
        z, p, k = signal.lp2hp_zpk(z, p, k, wc)
    else:
        # The centre frequency is the arithmetic centre of the band edges
        # F0 -+ F0/(2 Q); scipy transforms about their geometric mean.
        lo, hi = W0 * (1 - 0.5 / Q), W0 * (1 + 0.5 / Q)
        transform = signal.lp2bp_zpk if kind == 'BP' else signal.lp2bs_zpk
        z, p, k = transform(z, p, k, np.sqrt(lo * hi), hi - lo)
    _, h = signal.freqs_zpk(z, p, k * G, 2 * np.pi * np.asarray(f))
    return h

LH = [100, 300, 600, 900, 1000, 1100, 1500, 2500, 5000, 10000]
BAND = [500, 800, 900, 950, 1000, 1050, 1100, 1250, 2000]
DELAY = [50, 100, 200, 400, 700, 1000, 1500, 2000]

# name, kind, response, order, gain dB, ripple, Q (as the test's rows)
CASES = [
    ("Sallen-Key low-pass, unity gain", 'LP', 'butter', 4, 0, 1, None),
    ("Sallen-Key low-pass, 6 dB, odd", 'LP', 'cheby1', 5, 6, 1, None),
    ("MFB low-pass", 'LP', 'cheby1', 5, 0, 1, None),
    ("Tow-Thomas low-pass", 'LP', 'butter', 5, 3, 1, None),
    ("Fleischer-Tow low-pass", 'LP', 'cheby1', 4, 0, 1, None),
    ("KHN low-pass", 'LP', 'butter', 4, 6, 1, None),
    ("Acker-Mossberg low-pass", 'LP', 'butter', 4, 0, 1, None),
    ("Tow-Thomas 2 low-pass", 'LP', 'cheby1', 4, -3, 1, None),
    ("MFB Bessel low-pass, odd", 'LP', 'bessel', 3, 0, 1, None),
    ("Sallen-Key elliptic low-pass", 'LP', 'ellip', 5, 0, 1, None),
    ("Fleischer-Tow elliptic low-pass", 'LP', 'ellip', 4, 0, 1, None),
    ("Tow-Thomas 2 inverse Chebyshev low-pass", 'LP', 'cheby2', 4, 0, 1, None),
    ("Sallen-Key high-pass, odd", 'HP', 'butter', 5, 3, 1, None),
    ("MFB high-pass", 'HP', 'cheby1', 5, 0, 1, None),
    ("Fleischer-Tow high-pass", 'HP', 'butter', 5, 6, 1, None),
    ("KHN high-pass", 'HP', 'cheby1', 4, 0, 1, None),
    ("Tow-Thomas 2 high-pass", 'HP', 'butter', 4, 0, 1, None),
    ("Sallen-Key Bessel high-pass", 'HP', 'bessel', 4, 0, 1, None),
    ("Sallen-Key elliptic high-pass", 'HP', 'ellip', 4, 0, 1, None),
    ("Fleischer-Tow elliptic high-pass", 'HP', 'ellip', 5, 0, 1, None),
    ("Tow-Thomas 2 elliptic high-pass", 'HP', 'ellip', 4, 0, 1, None),
    ("Sallen-Key bandpass", 'BP', 'butter', 2, 0, 0.5, 5),
    ("MFB bandpass", 'BP', 'cheby1', 3, 0, 0.5, 5),
    ("Tow-Thomas bandpass", 'BP', 'butter', 2, 6, 0.5, 10),
    ("Fleischer-Tow bandpass", 'BP', 'cheby1', 2, 0, 0.5, 5),
    ("KHN bandpass", 'BP', 'butter', 2, 0, 0.5, 5),
    ("Acker-Mossberg bandpass", 'BP', 'butter', 3, 0, 0.5, 5),
    ("DABP bandpass", 'BP', 'butter', 2, 0, 0.5, 5),
    ("Tow-Thomas 2 bandpass", 'BP', 'cheby1', 2, 0, 0.5, 5),
    ("Sallen-Key elliptic bandpass, odd", 'BP', 'ellip', 3, 0, 0.5, 5),
    ("Fleischer-Tow elliptic bandpass", 'BP', 'ellip', 2, 0, 0.5, 5),
    ("Tow-Thomas 2 elliptic bandpass", 'BP', 'ellip', 2, 0, 0.5, 5),
    ("Sallen-Key notch", 'BR', 'butter', 2, 0, 0.5, 2),
    ("Sallen-Key notch, 12 dB", 'BR', 'butter', 2, 12, 0.5, 2),
    ("Tow-Thomas notch, odd", 'BR', 'butter', 3, 0, 0.5, 2),
    ("Fleischer-Tow notch", 'BR', 'cheby1', 2, 3, 0.5, 2),
    ("KHN notch", 'BR', 'butter', 2, 0, 0.5, 2),
    ("Acker-Mossberg notch", 'BR', 'cheby1', 2, 0, 0.5, 2),
    ("Tow-Thomas 2 notch", 'BR', 'butter', 2, 0, 0.5, 2),
    ("Sallen-Key elliptic notch, odd", 'BR', 'ellip', 3, 0, 0.5, 2),
    ("Fleischer-Tow elliptic notch", 'BR', 'ellip', 2, 0, 0.5, 2),
    ("Tow-Thomas 2 elliptic notch", 'BR', 'ellip', 2, 0, 0.5, 2),
    ("MFB delay", 'AP', None, 4, 0, 0, None),
    ("MFB delay, one stage", 'AP', None, 2, 0, 0, None),
    ("Tow-Thomas delay", 'AP', None, 2, 6, 0, None),
    ("Fleischer-Tow delay", 'AP', None, 2, 0, 0, None),
    ("Acker-Mossberg delay", 'AP', None, 4, 0, 0, None),
    ("DABP delay", 'AP', None, 2, -6, 0, None),
    ("Tow-Thomas 2 delay", 'AP', None, 2, 3, 0, None),
    ("Standard low-pass ladder", 'LP', 'butter', 5, 0, 1, None),
    ("Dual low-pass ladder", 'LP', 'cheby1', 5, 0, 1, None),
    ("Standard high-pass ladder", 'HP', 'cheby1', 3, 0, 1, None),
    ("Dual high-pass ladder", 'HP', 'butter', 3, 0, 1, None),
    ("Standard bandpass ladder", 'BP', 'butter', 3, 0, 0.5, 5),
    ("Dual bandpass ladder", 'BP', 'cheby1', 3, 0, 0.5, 5),
    ("Standard notch ladder", 'BR', 'cheby1', 3, 0, 0.5, 2),
    ("Dual notch ladder", 'BR', 'butter', 3, 0, 0.5, 2),
]

for name, kind, resp, n, gain, rp, Q in CASES:
    f = {'LP': LH, 'HP': LH, 'AP': DELAY}.get(kind, BAND)
    h = response(kind, resp, n, gain, rp=rp, Q=Q, f=f)
    rows = []
    for fi, hi in zip(f, h):
        db = 20 * np.log10(abs(hi))
        if db < -60:
            continue  # deep in the stop band the phase says little
        rows.append("{%g, %.4f, %.4f}" % (fi, db, np.degrees(np.angle(hi))))
    lines = [", ".join(rows[i:i + 4]) for i in range(0, len(rows), 4)]
    print('    {"%s",\n     {%s}},' % (name, ",\n      ".join(lines)))
