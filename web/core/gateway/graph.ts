// GET requests to the Microsoft Graph API with a connected account's access token. A reply that is
// not 2xx, or no reply at all, is logged (never with the token) and reads as null.

export async function graphGet(url: string, accessToken: string): Promise<unknown> {
  try {
    const response = await fetch(url, {
      method: 'GET',
      headers: { Authorization: `Bearer ${accessToken}`, 'Content-Type': 'application/json' },
    });
    if (!response.ok) {
      console.error(`Graph request failed: ${response.status} ${new URL(url).pathname}`);
      return null;
    }
    return (await response.json()) as unknown;
  } catch (error) {
    console.error('Graph request failed:', error);
    return null;
  }
}
