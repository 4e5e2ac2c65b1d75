// Which pictures an organization may show. The client puts `logoURL` into an <img> unchanged, so any
// other address would let an owner make every member's client fetch from wherever he likes.
import { settings } from "../settings";

// The pictures the client ships itself, shown from its own files.
const BUILT_IN = /^image-[1-5]\.png$/;
// The local storage server keeps the web client's bucket: the project id's default one.
const BUCKET = `${settings.projectId}.appspot.com`;
const STORAGE_HOSTS = [settings.host, "localhost"];

function iconObjectName(url: URL): string | null {
  const prefix = `/v0/b/${BUCKET}/o/`;
  if (!url.pathname.startsWith(prefix)) return null;
  try {
    return decodeURIComponent(url.pathname.slice(prefix.length));
  } catch {
    return null;
  }
}

// A download address of the storage server, as the SDK's getDownloadURL builds it, for an object
// directly in the organization's icon folder.
function isIconDownload(value: string, organizationId: string): boolean {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  const server =
    url.protocol === "http:" &&
    STORAGE_HOSTS.includes(url.hostname) &&
    url.port === String(settings.ports.storage) &&
    url.username === "" &&
    url.password === "" &&
    url.hash === "";
  const query = [...url.searchParams.keys()].sort().join("&");
  if (!server || query !== "alt&token" || url.searchParams.get("alt") !== "media" || !url.searchParams.get("token")) {
    return false;
  }
  const parts = iconObjectName(url)?.split("/");
  return (
    parts !== undefined &&
    parts.length === 4 &&
    parts[0] === "organizations" &&
    parts[1] === organizationId &&
    parts[2] === "organizationIcons" &&
    parts[3] !== "" &&
    parts[3] !== "." &&
    parts[3] !== ".." &&
    !/[\u0000-\u001f\u007f]/.test(parts[3])
  );
}

export function isOrganizationLogo(value: string, organizationId: string): boolean {
  return BUILT_IN.test(value) || isIconDownload(value, organizationId);
}
