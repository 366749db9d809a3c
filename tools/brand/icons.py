"""The link icons: 24x24, drawn in currentColor so that the page colours them.

Lines are 1.75 wide with round ends, on the same grid as the rest, so that the
row of icons reads as one set. The service icons are plain symbols of our own
that suggest the service; they copy no one's logo.
"""

LINE = 'fill="none" stroke="currentColor" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round"'
SOLID = 'fill="currentColor"'

SHAPES = {
    # Two people, one in front of the other.
    "members": f"""
  <g {LINE}>
    <circle cx="9" cy="8.5" r="3.25"/>
    <path d="M3.5 19.5c0-3.3 2.4-5.5 5.5-5.5s5.5 2.2 5.5 5.5"/>
    <path d="M15 5.6a3 3 0 0 1 0 5.8"/>
    <path d="M17 14.4c2.1.6 3.5 2.5 3.5 5.1"/>
  </g>""",
    # A globe with its meridian and two parallels.
    "globe": f"""
  <g {LINE}>
    <circle cx="12" cy="12" r="9"/>
    <ellipse cx="12" cy="12" rx="3.8" ry="9"/>
    <path d="M3 12h18M4.6 7.5h14.8M4.6 16.5h14.8"/>
  </g>""",
    # A chat bubble with a face.
    "discord": f"""
  <path {LINE} d="M6 5h12a3 3 0 0 1 3 3v7a3 3 0 0 1-3 3h-5.5L8 21v-3H6a3 3 0 0 1-3-3V8a3 3 0 0 1 3-3z"/>
  <circle {SOLID} cx="9.25" cy="11.5" r="1.35"/>
  <circle {SOLID} cx="14.75" cy="11.5" r="1.35"/>""",
    # A ring beside an upright bar.
    "patreon": f"""
  <rect {SOLID} x="3.5" y="3.5" width="3.5" height="17" rx="1.2"/>
  <circle fill="none" stroke="currentColor" stroke-width="2.5" cx="14.75" cy="9.75" r="5.5"/>""",
    # A game controller.
    "steam": f"""
  <path {LINE} d="M7.5 7h9a4.5 4.5 0 0 1 4.4 3.6l.9 4.8a2.3 2.3 0 0 1-3.9 2l-2.4-2.4H8.5l-2.4 2.4a2.3 2.3 0 0 1-3.9-2l.9-4.8A4.5 4.5 0 0 1 7.5 7z"/>
  <path {LINE} d="M7.5 9.8v3.4M5.8 11.5h3.4"/>
  <circle {SOLID} cx="15.6" cy="10.4" r="1.1"/>
  <circle {SOLID} cx="17.6" cy="12.6" r="1.1"/>""",
    # The letter X, one stroke heavier than the other.
    "x": """
  <path fill="none" stroke="currentColor" stroke-width="2.6" stroke-linecap="round" d="M5.5 4.5l13 15"/>
  <path fill="none" stroke="currentColor" stroke-width="1.75" stroke-linecap="round" d="M18.5 4.5l-13 15"/>""",
    # A play sign in a rounded screen.
    "youtube": f"""
  <rect {LINE} x="2.5" y="5" width="19" height="14" rx="4"/>
  <path {SOLID} d="M10 8.9v6.2l5.3-3.1z"/>""",
}


def svg(name: str) -> str:
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">'
            f'{SHAPES[name]}\n</svg>\n')
