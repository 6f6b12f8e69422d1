/** "macos" when the web view's platform text (else its user agent) names a Mac. */
export function detectPlatform(platformText: string, userAgent: string): 'macos' | 'desktop' {
  const text = platformText || userAgent || '';
  return text.toLowerCase().includes('mac') ? 'macos' : 'desktop';
}
