// The product mark, carried inside the entry module so it shows before any file loads.
import mark from '../public/logo.svg?raw';

export const PRODUCT_NAME = 'Ostrelle';
export const PRODUCT_MARK = `data:image/svg+xml;utf8,${encodeURIComponent(mark.trim())}`;
